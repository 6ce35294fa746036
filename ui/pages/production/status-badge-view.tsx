import { useTranslation } from 'react-i18next';
import { statusBadge, type StatusColours } from './status-badge';

/** A job's or transfer's status as a coloured badge with its translated name. */
export function StatusBadge(props: {
  section: 'crafting' | 'transfers';
  colours: StatusColours;
  status: string;
}) {
  const { t } = useTranslation();
  const look = statusBadge(props.section, props.colours, props.status);
  return <span className={look.className}>{t(look.key)}</span>;
}
