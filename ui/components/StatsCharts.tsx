import {
  ArcElement,
  BarElement,
  CategoryScale,
  Chart as ChartJS,
  Legend,
  LinearScale,
  Title,
  Tooltip,
} from 'chart.js';
import { memo, useMemo } from 'react';
import { Bar, Doughnut } from 'react-chartjs-2';
import { useThemeStore } from '../stores/themeStore';
import { useVaultStore } from '../stores/vaultStore';

// Only the pieces these two charts draw with; the bar and doughnut
// components register their own controllers.
ChartJS.register(CategoryScale, LinearScale, BarElement, ArcElement, Title, Tooltip, Legend);

const labels = ['Notes', 'Passwords', 'Documents'];
const fills = ['rgba(34, 197, 94, 0.8)', 'rgba(147, 51, 234, 0.8)', 'rgba(249, 115, 22, 0.8)'];
const borders = ['rgba(34, 197, 94, 1)', 'rgba(147, 51, 234, 1)', 'rgba(249, 115, 22, 1)'];

// The charts paint into a canvas, which no class reaches: their colours are
// the one place that asks the theme store.
function chartOptions(isDark: boolean) {
  const legendColor = isDark ? '#e2e8f0' : '#475569';
  const gridColor = isDark ? 'rgba(255, 255, 255, 0.1)' : 'rgba(0, 0, 0, 0.1)';
  const tickColor = isDark ? '#94a3b8' : '#475569';
  const axis = { grid: { color: gridColor }, ticks: { color: tickColor } };
  const barOptions = {
    responsive: true,
    maintainAspectRatio: false,
    plugins: {
      legend: { position: 'top' as const, labels: { color: legendColor, font: { size: 12 } } },
      title: {
        display: true,
        text: 'Vault Usage Overview',
        color: isDark ? '#f1f5f9' : '#1e293b',
        font: { size: 16, weight: 'bold' as const },
      },
    },
    scales: { y: { beginAtZero: true, ...axis }, x: axis },
  };
  const doughnutOptions = {
    responsive: true,
    maintainAspectRatio: false,
    plugins: {
      legend: { position: 'bottom' as const, labels: { color: legendColor, font: { size: 12 }, padding: 20 } },
    },
  };
  return { barOptions, doughnutOptions };
}

// Memoised, and its chart inputs kept while the counts and theme stay: the
// dashboard re-renders on every keystroke in the search box, and new chart
// data would make both charts redraw and replay their animation each time.
export const StatsCharts = memo(function StatsCharts() {
  const isDark = useThemeStore((s) => s.isDark);
  const stats = useVaultStore((s) => s.stats);
  const notes = stats?.notes_count ?? 0;
  const passwords = stats?.passwords_count ?? 0;
  const documents = stats?.documents_count ?? 0;
  const { barData, doughnutData } = useMemo(() => {
    const values = [notes, passwords, documents];
    return {
      barData: {
        labels,
        datasets: [
          {
            label: 'Items',
            data: values,
            backgroundColor: fills,
            borderColor: borders,
            borderWidth: 2,
            borderRadius: 8,
            borderSkipped: false as const,
          },
        ],
      },
      doughnutData: {
        labels,
        datasets: [{ data: values, backgroundColor: fills, borderColor: borders, borderWidth: 2 }],
      },
    };
  }, [notes, passwords, documents]);
  const { barOptions, doughnutOptions } = useMemo(() => chartOptions(isDark), [isDark]);

  // No backdrop blur: the panel lies on the page's gradient, which a blur
  // leaves as it is, and a blurred layer this size is redrawn with every
  // frame in which the list below it changes.
  const panel = 'p-6 rounded-2xl border bg-glass border-glass-edge';
  const heading = 'text-lg font-semibold mb-4 text-ink';
  return (
    <div className={panel}>
      <div className="grid grid-cols-1 lg:grid-cols-2 gap-6">
        <div>
          <h3 className={heading}>Items by Type</h3>
          <div className="h-64">
            <Bar data={barData} options={barOptions} />
          </div>
        </div>
        <div>
          <h3 className={heading}>Distribution</h3>
          <div className="h-64">
            <Doughnut data={doughnutData} options={doughnutOptions} />
          </div>
        </div>
      </div>
    </div>
  );
});
