import type { Member } from '../../api/records';
import { avatarLetter } from '../../frame/person-name';
import { memberName } from './member-name';

/** Avatar, name and e-mail of one member. */
export function MemberCell({ member }: { member: Member }) {
  const name = memberName(member);
  return (
    <div className="mu">
      <span className="avatar sm" aria-hidden="true">
        {avatarLetter(name)}
      </span>
      <div>
        <div className="mn">{name}</div>
        <div className="me mono">{member.email}</div>
      </div>
    </div>
  );
}
