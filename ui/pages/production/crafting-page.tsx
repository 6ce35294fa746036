import { useTranslation } from 'react-i18next';
import { advanceCraftJob, cancelCraftJob, listCraftJobs } from '../../api';
import type { CraftJob } from '../../api/records';
import { useCurrentClan } from '../../frame/current-membership';
import { PageHeader } from '../page-header';
import { CraftJobTable } from './craft-job-table';
import { CraftQueueForm } from './craft-queue-form';
import { mayQueueCraft, mayRunCraftJobs } from './crafting-rights';
import { FormToggle, ListBody } from './list-page';
import { clanLabel } from './transfer-text';
import { useClanList } from './use-clan-list';
import { usePageForm } from './use-page-form';

const fetchJobs = async (orgId: string): Promise<CraftJob[]> => (await listCraftJobs(orgId)).jobs;
const NO_JOBS: CraftJob[] = [];

/** The clan's crafting queue: the job list, the queue form and the job actions. */
export function CraftingPage() {
  const { t } = useTranslation();
  const { orgId, user, membership } = useCurrentClan();
  const { value: jobs, status, load, act, panel } = useClanList(orgId, fetchJobs, NO_JOBS);
  const form = usePageForm();
  const openForm = form.openForm;
  const clanName = clanLabel(membership);

  return (
    <>
      <PageHeader
        title={t('nav.crafting')}
        meta={jobs.length}
        action={
          mayQueueCraft(user, membership) ? (
            <FormToggle form={form} openLabel={t('crafting.queue')} />
          ) : undefined
        }
      />
      {openForm !== null && (
        <CraftQueueForm
          key={openForm}
          id={form.elementId}
          orgId={orgId}
          clanName={clanName}
          onQueued={() => {
            form.finish(openForm);
            void load();
          }}
        />
      )}
      <ListBody panel={panel} status={status} count={jobs.length} emptyText={t('crafting.empty')}>
        <CraftJobTable
          jobs={jobs}
          clanName={clanName}
          mayRun={mayRunCraftJobs(user, membership)}
          onAdvance={(job) => act(job.id, () => advanceCraftJob(orgId, job.id))}
          onCancel={(job) => act(job.id, () => cancelCraftJob(orgId, job.id))}
        />
      </ListBody>
    </>
  );
}
