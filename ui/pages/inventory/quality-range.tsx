import { QUALITY_MAX, QUALITY_MIN, rangeFillOffsets } from './inventory-filters';

export interface QualityRangeProps {
  label: string;
  low: number;
  high: number;
  onLow: (value: number) => void;
  onHigh: (value: number) => void;
}

/** Two sliders over one track; the filled part runs between the thumbs. */
export function QualityRange({ label, low, high, onLow, onHigh }: QualityRangeProps) {
  const fill = rangeFillOffsets(low, high);
  return (
    <div className="range-field">
      <div className="range">
        <div className="range-track" />
        <div className="range-fill" style={fill} />
        <input
          type="range"
          aria-label={`${label} ≥`}
          min={QUALITY_MIN}
          max={QUALITY_MAX}
          step={1}
          value={low}
          onChange={(e) => onLow(Number(e.target.value))}
        />
        <input
          type="range"
          aria-label={`${label} ≤`}
          min={QUALITY_MIN}
          max={QUALITY_MAX}
          step={1}
          value={high}
          onChange={(e) => onHigh(Number(e.target.value))}
        />
      </div>
      <span className="range-vals">
        <b>{low}</b> – <b>{high}</b>
      </span>
    </div>
  );
}
