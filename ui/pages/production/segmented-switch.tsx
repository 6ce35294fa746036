export interface SwitchPart<V extends string> {
  value: V;
  label: string;
}

/** A two-part switch (`seg2`): one pressed button per choice, the chosen one marked `on`. */
export function SegmentedSwitch<V extends string>(props: {
  labelId: string;
  parts: readonly SwitchPart<V>[];
  value: V;
  onChange: (value: V) => void;
}) {
  return (
    <div className="seg2" role="group" aria-labelledby={props.labelId}>
      {props.parts.map((part) => {
        const on = part.value === props.value;
        return (
          <button
            key={part.value}
            type="button"
            className={on ? 'on' : undefined}
            aria-pressed={on}
            onClick={() => props.onChange(part.value)}
          >
            {part.label}
          </button>
        );
      })}
    </div>
  );
}
