// Stand-in until the settings page lands.
export function SettingsPage({ onBack }: { onBack: () => void }) {
  return (
    <div className="p-6">
      <p>Settings</p>
      <button type="button" onClick={onBack}>
        Back
      </button>
    </div>
  );
}
