import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import type { CraftJob } from '../../api/records';
import { formatDuration } from './duration';
import { JOB_STATUS_COLOURS } from './status-badge';
import { StatusBadge } from './status-badge-view';
import { ActionPair, NoAction } from './action-pair';
import { ListTable } from './list-page';

/** The first action of a job by status: start a queued one, complete one in progress. */
const ADVANCE_KEY: Readonly<Record<string, string>> = {
  queued: 'crafting.start',
  in_progress: 'crafting.finish',
};

/** The clan's jobs in reply order, with Start/Complete and Cancel for those who may run them. */
export function CraftJobTable(props: {
  jobs: readonly CraftJob[];
  clanName: string;
  mayRun: boolean;
  onAdvance: (job: CraftJob) => void;
  onCancel: (job: CraftJob) => void;
}) {
  const { t } = useTranslation();
  const ids = useId();
  return (
    <ListTable
      headers={[
        t('crafting.output'),
        t('inventory.qty'),
        t('inventory.owner'),
        t('crafting.time'),
        t('crafting.statusCol'),
        t('workspace.actions'),
      ]}
    >
      {props.jobs.map((job) => {
        const advance = Object.hasOwn(ADVANCE_KEY, job.status) ? ADVANCE_KEY[job.status] : null;
        // The buttons of a row name the job they act on.
        const nameId = `${ids}-${job.id}`;
        return (
          <tr key={job.id} data-row={job.id}>
            <td id={nameId}>{job.output_name}</td>
            <td className="mono">{job.quantity}</td>
            <td>
              {job.output_owner_type === 'org' ? (
                <span className="badge amber">{props.clanName}</span>
              ) : (
                <span className="party">{job.owner_email ?? '—'}</span>
              )}
            </td>
            <td className="mono dim">{formatDuration(job.craft_time_seconds)}</td>
            <td>
              <StatusBadge section="crafting" colours={JOB_STATUS_COLOURS} status={job.status} />
            </td>
            <td>
              {props.mayRun && advance !== null ? (
                <ActionPair
                  describedBy={nameId}
                  first={t(advance)}
                  second={t('workspace.cancel')}
                  onFirst={() => props.onAdvance(job)}
                  onSecond={() => props.onCancel(job)}
                />
              ) : (
                <NoAction />
              )}
            </td>
          </tr>
        );
      })}
    </ListTable>
  );
}
