import { useCallback, useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { advanceCraftJob, cancelCraftJob, listCraftJobs } from '../../api';
import type { CraftJob } from '../../api/records';
import { useCurrentClan } from '../../frame/current-membership';
import { PageHeader } from '../clans/page-header';
import { useLatestLoad } from '../clans/use-latest-load';
import { CraftJobTable } from './craft-job-table';
import { CraftQueueForm } from './craft-queue-form';
import { mayQueueCraft, mayRunCraftJobs } from './crafting-rights';
import {
  actThenReload,
  FormToggle,
  ListBody,
  useFocusAfterReload,
  type LoadStatus,
} from './list-page';
import { clanLabel } from './transfer-text';
import { usePageForm } from './use-page-form';

/** The clan's crafting queue: the job list, the queue form and the job actions. */
export function CraftingPage() {
  const { t } = useTranslation();
  const { orgId, user, membership } = useCurrentClan();
  const [jobs, setJobs] = useState<CraftJob[]>([]);
  const [status, setStatus] = useState<LoadStatus>('loading');
  const { openForm, toggle, finish, toggleButton } = usePageForm();
  const formId = useId();
  const runLoad = useLatestLoad();
  const mayQueue = mayQueueCraft(user, membership);
  const mayRun = mayRunCraftJobs(user, membership);
  const clanName = clanLabel(membership);

  const load = useCallback(
    () =>
      runLoad(async (isCurrent) => {
        if (!orgId) return;
        setStatus('loading');
        try {
          const reply = await listCraftJobs(orgId);
          if (!isCurrent()) return;
          setJobs(reply.jobs);
          setStatus('ready');
        } catch {
          if (isCurrent()) setStatus('error');
        }
      }),
    [orgId, runLoad],
  );

  useEffect(() => {
    void load();
  }, [load]);

  const { panel, remember } = useFocusAfterReload(status);
  const act = (rowId: string, request: () => Promise<void>) =>
    actThenReload(request, () => {
      remember(rowId);
      void load();
    });

  return (
    <>
      <PageHeader
        title={t('nav.crafting')}
        meta={jobs.length}
        action={
          mayQueue ? (
            <FormToggle
              open={openForm !== null}
              controls={formId}
              openLabel={t('crafting.queue')}
              onToggle={toggle}
              button={toggleButton}
            />
          ) : undefined
        }
      />
      {openForm !== null && (
        <CraftQueueForm
          key={openForm}
          id={formId}
          orgId={orgId}
          clanName={clanName}
          onQueued={() => {
            finish(openForm, formId);
            void load();
          }}
        />
      )}
      <ListBody panel={panel} status={status} count={jobs.length} emptyText={t('crafting.empty')}>
        <CraftJobTable
          jobs={jobs}
          clanName={clanName}
          mayRun={mayRun}
          onAdvance={(job) => void act(job.id, () => advanceCraftJob(orgId, job.id))}
          onCancel={(job) => void act(job.id, () => cancelCraftJob(orgId, job.id))}
        />
      </ListBody>
    </>
  );
}
