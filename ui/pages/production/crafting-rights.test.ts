import { describe, expect, it } from 'vitest';
import { makeMembership, makeUser } from '../../test/frame-support';
import { mayQueueCraft, mayRunCraftJobs } from './crafting-rights';

describe('crafting rights', () => {
  const member = (management_level: string, roles: string[]) =>
    makeMembership({ management_level, roles });

  it.each([
    ['platform admin without a membership', true, undefined, true, true],
    ['no membership', false, undefined, false, false],
    ['admin', false, member('admin', []), true, true],
    ['encargado', false, member('encargado', []), true, true],
    ['member with crafter', false, member('member', ['crafter']), true, true],
    ['member with tesoro only', false, member('member', ['tesoro']), true, false],
    ['member with tesoro and crafter', false, member('member', ['tesoro', 'crafter']), true, true],
    [
      'member with the other roles',
      false,
      member('member', ['minero', 'chatarrero', 'usuario']),
      false,
      false,
    ],
    ['member without roles', false, member('member', []), false, false],
    ['unknown level', false, member('owner', ['Crafter']), false, false],
  ])('%s', (_name, admin, membership, queue, run) => {
    const user = makeUser({ is_platform_admin: admin });
    expect(mayQueueCraft(user, membership)).toBe(queue);
    expect(mayRunCraftJobs(user, membership)).toBe(run);
  });

  it('without a loaded user the membership alone decides', () => {
    expect(mayQueueCraft(null, makeMembership({ roles: ['tesoro'] }))).toBe(true);
    expect(mayRunCraftJobs(null, makeMembership({ roles: ['tesoro'] }))).toBe(false);
    expect(mayQueueCraft(null, undefined)).toBe(false);
  });
});
