import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { memberName } from '../clans/member-name';
import { NO_FILTERS, anyFilter, type HistoryFilters } from './history-filters';
import type { HistoryChoices } from './use-history';

interface Choice {
  value: string;
  label: string;
}

/** The choices sorted by label, with the current value kept even when no list names it. */
function withCurrent(choices: Choice[], current: string, collator: Intl.Collator): Choice[] {
  const sorted = [...choices].sort((a, b) => collator.compare(a.label, b.label));
  if (current === '' || sorted.some((c) => c.value === current)) return sorted;
  return [{ value: current, label: current }, ...sorted];
}

function FilterSelect(props: {
  label: string;
  anyLabel: string;
  value: string;
  choices: Choice[];
  onChange: (value: string) => void;
}) {
  return (
    <label className="ifield">
      <span>{props.label}</span>
      <select value={props.value} onChange={(e) => props.onChange(e.target.value)}>
        <option value="">{props.anyLabel}</option>
        {props.choices.map((choice) => (
          <option key={choice.value} value={choice.value}>
            {choice.label}
          </option>
        ))}
      </select>
    </label>
  );
}

/** Item, member and location, each "all" by default, and the reset button. */
export function HistoryFilterBar(props: {
  filters: HistoryFilters;
  choices: HistoryChoices;
  onChange: (filters: HistoryFilters) => void;
}) {
  const { t, i18n } = useTranslation();
  const { filters, choices, onChange } = props;
  const collator = useMemo(() => new Intl.Collator(i18n.language), [i18n.language]);
  const items = useMemo(
    () =>
      withCurrent(
        choices.materials.map((m) => ({ value: m.id, label: m.name })),
        filters.item,
        collator,
      ),
    [choices.materials, filters.item, collator],
  );
  const members = useMemo(
    () =>
      withCurrent(
        choices.members.map((m) => ({ value: m.membership_id, label: memberName(m) })),
        filters.member,
        collator,
      ),
    [choices.members, filters.member, collator],
  );
  const locations = useMemo(() => {
    const names = new Set(choices.locations.map((l) => l.name));
    return withCurrent(
      [...names].map((name) => ({ value: name, label: name })),
      filters.location,
      collator,
    );
  }, [choices.locations, filters.location, collator]);

  return (
    <div className="inv-row">
      <FilterSelect
        label={t('inventory.item')}
        anyLabel={t('history.anyItem')}
        value={filters.item}
        choices={items}
        onChange={(item) => onChange({ ...filters, item })}
      />
      <FilterSelect
        label={t('transfers.member')}
        anyLabel={t('history.anyMember')}
        value={filters.member}
        choices={members}
        onChange={(member) => onChange({ ...filters, member })}
      />
      <FilterSelect
        label={t('inventory.location')}
        anyLabel={t('history.anyLocation')}
        value={filters.location}
        choices={locations}
        onChange={(location) => onChange({ ...filters, location })}
      />
      <button
        type="button"
        className="btn btn-ghost btn-sm"
        disabled={!anyFilter(filters)}
        onClick={() => onChange(NO_FILTERS)}
      >
        {t('inv.reset')}
      </button>
    </div>
  );
}
