/**
 * A row's two actions, a filled and a ghost small button, each described by
 * the row's name cell. They stay enabled while their request runs.
 */
export function ActionPair(props: {
  describedBy: string;
  first: string;
  second: string;
  onFirst: () => void;
  onSecond: () => void;
}) {
  return (
    <div className="actions">
      <button
        type="button"
        className="btn btn-sm"
        aria-describedby={props.describedBy}
        onClick={props.onFirst}
      >
        {props.first}
      </button>
      <button
        type="button"
        className="btn btn-ghost btn-sm"
        aria-describedby={props.describedBy}
        onClick={props.onSecond}
      >
        {props.second}
      </button>
    </div>
  );
}

/** The dim "—" of a cell that offers no action. */
export function NoAction() {
  return <span className="dim">—</span>;
}
