import { motion } from 'framer-motion';
import { Clock, Download, File, FileText, HardDrive, Key, Plus, Search, Settings } from 'lucide-react';
import { type ReactNode, useEffect, useMemo, useRef, useState } from 'react';
import { AddItemModal } from '../components/AddItemModal';
import { BackupModal } from '../components/BackupModal';
import { ItemDetailModal } from '../components/ItemDetailModal';
import { ItemList } from '../components/ItemList';
import { PageBackground } from '../components/PageBackground';
import { StatCard } from '../components/StatCard';
import { StatsCharts } from '../components/StatsCharts';
import { TabButtons, type TabChoice } from '../components/TabButtons';
import { takeApart } from '../hooks/takeApart';
import { dialogStyles } from '../lib/dialogStyles';
import { dropIn, rise } from '../lib/motion';
import { lastAccessText, storageText } from '../lib/formatting';
import { TOTAL_COLOR, getItemColor } from '../lib/itemTypes';
import type { VaultItem } from '../stores/types';
import { useVaultStore } from '../stores/vaultStore';

export type DashboardTab = 'all' | 'notes' | 'passwords' | 'documents';

// The tab's id without its plural "s" is the item type, lower-cased; the
// filter runs on whatever the list holds, a search result included.
export function filterItems(items: VaultItem[], tab: DashboardTab): VaultItem[] {
  if (tab === 'all') return items;
  const type = tab.slice(0, -1);
  return items.filter((item) => String(item.item_type).toLowerCase() === type);
}

// The glass of the header, the cards and the tab strip without a backdrop
// blur: each lies on the page's gradient, which a blur leaves as it is,
// while every blurred layer was redrawn in each frame in which the list
// changed or scrolled.
const glass = 'border bg-glass border-glass-edge shadow-lg dark:shadow-none';

// A small card of the charts row: an icon and a heading above one line of text.
// Without a text (not known yet) its line keeps its height, blank.
function InfoCard({ icon, title, testId, text }: { icon: ReactNode; title: string; testId: string; text?: string }) {
  return (
    <div className={'p-4 sm:p-6 rounded-2xl ' + glass}>
      <div className="flex items-center space-x-3 mb-2">
        {icon}
        <h3 className="font-semibold text-ink">{title}</h3>
      </div>
      <p className="text-sm text-ink-soft" data-testid={testId}>
        {text ?? '\u00a0'}
      </p>
    </div>
  );
}

export function Dashboard({ onNavigateToSettings }: { onNavigateToSettings: () => void }) {
  const items = useVaultStore((s) => s.items);
  const itemsLoaded = useVaultStore((s) => s.itemsLoaded);
  const stats = useVaultStore((s) => s.stats);
  const searchQuery = useVaultStore((s) => s.searchQuery);
  const selectedItem = useVaultStore((s) => s.selectedItem);
  const isAuthenticated = useVaultStore((s) => s.isAuthenticated);
  const setSelectedItem = useVaultStore((s) => s.setSelectedItem);

  const [selectedTab, setSelectedTab] = useState<DashboardTab>('all');
  const [showAddModal, setShowAddModal] = useState(false);
  const [showBackupModal, setShowBackupModal] = useState(false);

  // The box keeps its text on the way back from the settings page; the list
  // comes back as that text asks for it (a blank box: everything).
  useEffect(() => {
    if (!isAuthenticated) return;
    const { searchItems, searchQuery: query, loadStats } = useVaultStore.getState();
    void searchItems(query);
    void loadStats();
  }, [isAuthenticated]);

  // One request per keystroke; a blank box brings back the full list.
  const handleSearch = (text: string) => {
    const { setSearchQuery, searchItems, loadItems } = useVaultStore.getState();
    setSearchQuery(text);
    void (text.trim() ? searchItems(text) : loadItems());
  };

  // Until the unlock's first list and statistics arrive, the cards, badges
  // and list say nothing: an empty vault's zeros, "Never" and "No items
  // found" would be claims about a vault whose figures are still on their way.
  const counted = (count: number | undefined) => (stats ? count || 0 : undefined);
  const tabs: TabChoice<DashboardTab>[] = [
    { id: 'all', label: 'All Items', icon: FileText, count: itemsLoaded ? items.length : undefined },
    { id: 'notes', label: 'Notes', icon: FileText, count: counted(stats?.notes_count) },
    { id: 'passwords', label: 'Passwords', icon: Key, count: counted(stats?.passwords_count) },
    { id: 'documents', label: 'Documents', icon: File, count: counted(stats?.documents_count) },
  ];
  // Kept while the list and tab stay, so the list is not walked again when
  // only the search box's text changed.
  const filteredItems = useMemo(() => filterItems(items, selectedTab), [items, selectedTab]);

  // Once the dashboard is gone from the page (a sign-out, the settings
  // page), its nodes are taken apart, so that the few its animations keep in
  // memory do not keep the rest, every row included.
  const header = useRef<HTMLElement>(null);
  useEffect(() => {
    const page = header.current?.parentElement;
    return () => {
      if (page && !page.isConnected) takeApart(page);
    };
  }, []);

  const headerButton = 'p-2 rounded-lg transition-colors text-ink-soft hover:bg-gray-100 dark:hover:bg-white/10';

  return (
    <PageBackground>
      <motion.header
        ref={header}
        {...dropIn}
        className="border-b pt-12 bg-glass border-glass-edge shadow-lg dark:shadow-none"
      >
        <div className="px-4 sm:px-6 lg:px-8 xl:px-12 2xl:px-16">
          <div className="flex justify-end items-center h-16">
            <div className="flex items-center space-x-4">
              <button
                type="button"
                title="Backup & Restore"
                aria-label="Backup & Restore"
                className={headerButton}
                onClick={() => setShowBackupModal(true)}
              >
                <Download className="w-5 h-5" />
              </button>
              <button
                type="button"
                title="Settings"
                aria-label="Settings"
                className={headerButton}
                onClick={onNavigateToSettings}
              >
                <Settings className="w-5 h-5" />
              </button>
              <button
                type="button"
                onClick={() => setShowAddModal(true)}
                className="flex items-center space-x-2 px-4 py-2 rounded-lg bg-gradient-to-r from-purple-600 to-blue-600 text-white hover:from-purple-700 hover:to-blue-700 transition-all duration-200"
              >
                <Plus className="w-5 h-5" />
                <span>Add Item</span>
              </button>
            </div>
          </div>
        </div>
      </motion.header>

      <div className="px-6 pb-6">
        <div className="max-w-7xl mx-auto pt-6">
          <motion.div
            {...rise(0.1)}
            className="grid grid-cols-1 sm:grid-cols-2 lg:grid-cols-4 gap-4 sm:gap-6 mb-6 sm:mb-8"
          >
            <StatCard title="Total Items" value={counted(stats?.total_items)} icon={FileText} color={TOTAL_COLOR} />
            <StatCard title="Notes" value={counted(stats?.notes_count)} icon={FileText} color={getItemColor('Note')} />
            <StatCard
              title="Passwords"
              value={counted(stats?.passwords_count)}
              icon={Key}
              color={getItemColor('Password')}
            />
            <StatCard
              title="Documents"
              value={counted(stats?.documents_count)}
              icon={File}
              color={getItemColor('Document')}
            />
          </motion.div>

          <motion.div {...rise(0.2)} className="grid grid-cols-1 xl:grid-cols-3 gap-4 sm:gap-6 mb-6 sm:mb-8">
            <div className="xl:col-span-2">
              <StatsCharts />
            </div>
            <div className="grid grid-cols-1 sm:grid-cols-2 gap-4">
              <InfoCard
                icon={<Clock className="w-5 h-5 text-blue-600 dark:text-blue-400" />}
                title="Last Accessed"
                testId="last-accessed"
                text={stats ? lastAccessText(stats.last_accessed) : undefined}
              />
              <InfoCard
                icon={<HardDrive className="w-5 h-5 text-green-600 dark:text-green-400" />}
                title="Storage Used"
                testId="storage-used"
                text={stats ? storageText(stats.total_storage_bytes) : undefined}
              />
            </div>
          </motion.div>

          <motion.div {...rise(0.3)} className="mb-4 sm:mb-6">
            <div className="flex flex-col lg:flex-row gap-4 items-start lg:items-center justify-between">
              <div className="relative flex-1 max-w-md w-full lg:w-auto">
                <Search className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 w-5 h-5 text-ink-muted" />
                <input
                  type="text"
                  placeholder="Search items..."
                  value={searchQuery}
                  onChange={(e) => handleSearch(e.target.value)}
                  className={
                    'w-full pl-10 pr-4 py-2 sm:py-3 rounded-xl focus:outline-none focus:ring-2 focus:ring-purple-500 transition-colors ' +
                    'placeholder-ink-muted ' +
                    dialogStyles.field
                  }
                />
              </div>
              <div
                role="tablist"
                className="flex flex-wrap sm:flex-nowrap gap-1 rounded-xl p-1 bg-glass border border-sky-300/50 shadow-sm dark:border-0 dark:shadow-none"
              >
                <TabButtons
                  tabs={tabs}
                  selected={selectedTab}
                  onSelect={setSelectedTab}
                  iconProps={{ className: 'w-4 h-4' }}
                  labelClassName="text-sm font-medium hidden sm:inline"
                  tabClassName={(active) =>
                    'flex items-center space-x-2 px-3 sm:px-4 py-2 rounded-lg transition-all duration-200 ' +
                    (active
                      ? 'bg-white text-gray-900 shadow-lg'
                      : 'text-gray-600 hover:text-gray-900 hover:bg-white/20 dark:text-gray-300 dark:hover:text-white dark:hover:bg-white/10')
                  }
                  countClassName={(active) =>
                    'text-xs px-2 py-1 rounded-full ' +
                    (active
                      ? 'bg-gray-200 text-gray-700'
                      : 'bg-gray-100 text-gray-600 dark:bg-white/20 dark:text-gray-300')
                  }
                />
              </div>
            </div>
          </motion.div>

          <motion.div {...rise(0.4)}>
            <ItemList items={filteredItems} loaded={itemsLoaded} />
          </motion.div>
        </div>
      </div>

      {showAddModal && <AddItemModal onClose={() => setShowAddModal(false)} />}
      {selectedItem && <ItemDetailModal item={selectedItem} onClose={() => setSelectedItem(null)} />}
      {showBackupModal && <BackupModal onClose={() => setShowBackupModal(false)} />}
    </PageBackground>
  );
}
