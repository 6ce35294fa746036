import type { Location, Member } from '../../api';
import { ownerSuggestions } from './owner-match';

/** The clan's locations as suggestions, each labelled with its context when it has one. */
export function LocationOptions({ id, locations }: { id: string; locations: readonly Location[] }) {
  return (
    <datalist id={id}>
      {locations.map((l) => (
        <option key={l.id} value={l.name} label={l.context || undefined} />
      ))}
    </datalist>
  );
}

/** The clan first, then every active member, as owner suggestions. */
export function OwnerOptions(props: { id: string; clanName: string; members: readonly Member[] }) {
  return (
    <datalist id={props.id}>
      {ownerSuggestions(props.clanName, props.members).map((name, i) => (
        <option key={`${i}-${name}`} value={name} />
      ))}
    </datalist>
  );
}
