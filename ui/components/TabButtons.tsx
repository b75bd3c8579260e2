import type { LucideIcon, LucideProps } from 'lucide-react';

export interface TabChoice<T extends string> {
  id: T;
  label: string;
  icon: LucideIcon;
  // Shown in a badge after the label when given.
  count?: number;
}

// The buttons of a tab strip; the caller owns the strip itself and the look of a tab.
export function TabButtons<T extends string>({
  tabs,
  selected,
  onSelect,
  tabClassName,
  iconProps,
  labelClassName = 'font-medium',
  countClassName,
}: {
  tabs: readonly TabChoice<T>[];
  selected: T;
  onSelect: (id: T) => void;
  tabClassName: (active: boolean) => string;
  iconProps: LucideProps;
  labelClassName?: string;
  countClassName?: (active: boolean) => string;
}) {
  return tabs.map((tab) => {
    const active = selected === tab.id;
    return (
      <button
        key={tab.id}
        type="button"
        role="tab"
        aria-selected={active}
        aria-label={tab.label}
        data-tab={tab.id}
        onClick={() => onSelect(tab.id)}
        className={tabClassName(active)}
      >
        <tab.icon {...iconProps} />
        <span className={labelClassName}>{tab.label}</span>
        {tab.count !== undefined && (
          <span data-testid="tab-count" className={countClassName?.(active)}>
            {tab.count}
          </span>
        )}
      </button>
    );
  });
}
