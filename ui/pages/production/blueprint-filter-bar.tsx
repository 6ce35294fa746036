import { useTranslation } from 'react-i18next';
import { ALL_TYPES, DEFAULT_FILTERS, type BlueprintFilters } from './blueprint-rules';
import { typeLabel } from './blueprint-text';

export interface BlueprintFilterBarProps {
  filters: BlueprintFilters;
  /** The raw type codes offered after "(todos)". */
  types: readonly string[];
  onChange: (filters: BlueprintFilters) => void;
}

/** Search by output name, output type, and the reset button. */
export function BlueprintFilterBar({ filters, types, onChange }: BlueprintFilterBarProps) {
  const { t } = useTranslation();
  return (
    <div className="inv-toolbar">
      <div className="inv-row">
        <label className="ifield bp-search">
          <span>{t('inv.search')}</span>
          <input
            type="search"
            placeholder={t('bp.searchPh')}
            value={filters.search}
            onChange={(e) => onChange({ ...filters, search: e.target.value })}
          />
        </label>
        <label className="ifield">
          <span>{t('bp.outputType')}</span>
          <select
            value={filters.type}
            onChange={(e) => onChange({ ...filters, type: e.target.value })}
          >
            <option value={ALL_TYPES}>{ALL_TYPES}</option>
            {types.map((type) => (
              <option key={type} value={type}>
                {typeLabel(type)}
              </option>
            ))}
          </select>
        </label>
        <button
          type="button"
          className="btn btn-ghost btn-sm"
          onClick={() => onChange(DEFAULT_FILTERS)}
        >
          {t('inv.reset')}
        </button>
      </div>
    </div>
  );
}
