import type { LucideIcon, LucideProps } from 'lucide-react';

export interface TabChoice<T extends string> {
  id: T;
  label: string;
  icon: LucideIcon;
}

// The buttons of a tab strip; the caller owns the strip itself and the look of a tab.
export function TabButtons<T extends string>({
  tabs,
  selected,
  onSelect,
  tabClassName,
  iconProps,
}: {
  tabs: readonly TabChoice<T>[];
  selected: T;
  onSelect: (id: T) => void;
  tabClassName: (active: boolean) => string;
  iconProps: LucideProps;
}) {
  return tabs.map((tab) => {
    const active = selected === tab.id;
    return (
      <button
        key={tab.id}
        type="button"
        role="tab"
        aria-selected={active}
        onClick={() => onSelect(tab.id)}
        className={tabClassName(active)}
      >
        <tab.icon {...iconProps} />
        <span className="font-medium">{tab.label}</span>
      </button>
    );
  });
}
