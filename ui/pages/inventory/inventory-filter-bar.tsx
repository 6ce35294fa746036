import { useTranslation } from 'react-i18next';
import {
  ALL_TYPES,
  DEFAULT_FILTERS,
  moveHighBound,
  moveLowBound,
  type InventoryFilters,
} from './inventory-filters';
import { MATERIAL_TYPE_KEYS, MATERIAL_TYPE_LABELS } from './material-types';
import { QualityRange } from './quality-range';

export interface InventoryFilterBarProps {
  filters: InventoryFilters;
  locationChoices: readonly string[];
  ownerChoices: readonly string[];
  onChange: (update: (filters: InventoryFilters) => InventoryFilters) => void;
}

/** Search, type, location, owner, quality range and the reset button. */
export function InventoryFilterBar(props: InventoryFilterBarProps) {
  const { filters, locationChoices, ownerChoices, onChange } = props;
  const { t } = useTranslation();
  const set = (patch: Partial<InventoryFilters>) => onChange((f) => ({ ...f, ...patch }));

  return (
    <div className="inv-row">
      <label className="ifield">
        <span>{t('inv.search')}</span>
        <input
          type="search"
          placeholder={t('inv.searchPh')}
          value={filters.search}
          onChange={(e) => set({ search: e.target.value })}
        />
      </label>
      <label className="ifield">
        <span>{t('inv.colTipo')}</span>
        <select value={filters.type} onChange={(e) => set({ type: e.target.value })}>
          <option value={ALL_TYPES}>{t('inv.all')}</option>
          {MATERIAL_TYPE_KEYS.map((key) => (
            <option key={key} value={key}>
              {MATERIAL_TYPE_LABELS[key]}
            </option>
          ))}
        </select>
      </label>
      <label className="ifield">
        <span>{t('inventory.location')}</span>
        <select value={filters.location} onChange={(e) => set({ location: e.target.value })}>
          {locationChoices.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      </label>
      <label className="ifield">
        <span>{t('inventory.owner')}</span>
        <select value={filters.owner} onChange={(e) => set({ owner: e.target.value })}>
          {ownerChoices.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      </label>
      <div className="ifield">
        <span>{t('inventory.quality')}</span>
        <QualityRange
          label={t('inventory.quality')}
          low={filters.qualityLow}
          high={filters.qualityHigh}
          onLow={(v) => onChange((f) => moveLowBound(f, v))}
          onHigh={(v) => onChange((f) => moveHighBound(f, v))}
        />
      </div>
      <button
        type="button"
        className="btn btn-ghost btn-sm"
        onClick={() => onChange(() => DEFAULT_FILTERS)}
      >
        {t('inv.reset')}
      </button>
    </div>
  );
}
