// Stand-in until the dashboard lands.
export function Dashboard({ onOpenSettings }: { onOpenSettings: () => void }) {
  return (
    <div className="p-6">
      <p>Dashboard</p>
      <button type="button" onClick={onOpenSettings}>
        Settings
      </button>
    </div>
  );
}
