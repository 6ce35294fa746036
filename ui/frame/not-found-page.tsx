import { useLocation, useNavigate } from 'react-router';

/**
 * An address that matches no route. Carries no wording of its own (the
 * catalogues have none for it): the code, the address asked for, and a way
 * back to `home` with the given label.
 */
export function NotFoundPage({ home, homeLabel }: { home: string; homeLabel: string }) {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  return (
    <div className="panel not-found">
      <div className="section-pad">
        <div className="big mono">404</div>
        <div className="mono dim">{pathname}</div>
        <div className="form-actions not-found-actions">
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => navigate(home)}>
            ← {homeLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
