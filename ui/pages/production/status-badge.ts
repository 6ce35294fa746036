/** Badge colour class by status; a status missing here gets a plain badge. */
export type StatusColours = Readonly<Record<string, string>>;

export const JOB_STATUS_COLOURS: StatusColours = {
  queued: 'amber',
  in_progress: '',
  completed: 'green',
  cancelled: 'mute',
};

export const TRANSFER_STATUS_COLOURS: StatusColours = {
  proposed: 'amber',
  accepted: 'green',
  rejected: 'mute',
  cancelled: 'mute',
};

export interface StatusBadgeLook {
  className: string;
  /** Translation key; an unknown status falls back to showing the key itself. */
  key: string;
}

/** The badge of a status under a text section ("crafting" or "transfers"). */
export function statusBadge(
  section: 'crafting' | 'transfers',
  colours: StatusColours,
  status: string,
): StatusBadgeLook {
  const colour = Object.hasOwn(colours, status) ? colours[status] : '';
  return { className: colour ? `badge ${colour}` : 'badge', key: `${section}.st.${status}` };
}
