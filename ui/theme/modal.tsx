import {
  useEffect,
  useId,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';

const FOCUSABLE =
  'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), a[href], [tabindex]:not([tabindex="-1"])';

export interface ModalProps {
  title: ReactNode;
  /** Called on the close button, a press on the overlay, or Escape; the owner removes the dialog. */
  onClose: () => void;
  children?: ReactNode;
  /** Largest width of the box in pixels. */
  maxWidth?: number;
}

/**
 * A dialog over the whole window. Rendered into the body so that a filtered or
 * clipped ancestor (a panel) cannot trap the fixed overlay.
 */
export function Modal({ title, onClose, children, maxWidth = 460 }: ModalProps) {
  const titleId = useId();
  const boxRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  // Read while rendering the first time, before a field inside takes the focus.
  const [opener] = useState(() => document.activeElement);

  useEffect(() => {
    closeRef.current = onClose;
  });

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  useEffect(() => {
    // Bring focus into the dialog unless a field inside already took it.
    const box = boxRef.current;
    if (box && !box.contains(document.activeElement)) box.focus();
    // Closed, the focus goes back to whatever opened the dialog, if it is still there.
    return () => {
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
  }, [opener]);

  // Only a press that starts on the overlay itself counts: a drag that begins
  // inside the box and ends outside must not close it.
  const onOverlayMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  // Tab cycles through the dialog's own controls while it is shown.
  const onBoxKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Tab' || !boxRef.current) return;
    // Filtered in document order (a selector list need not keep that order).
    const focusable = Array.from(boxRef.current.querySelectorAll<HTMLElement>('*')).filter(
      (element) => element.matches(FOCUSABLE),
    );
    if (focusable.length === 0) return;
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === boxRef.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return createPortal(
    <div className="modal-ov" onMouseDown={onOverlayMouseDown}>
      <div
        ref={boxRef}
        className="modal-box"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        style={{ maxWidth }}
        onKeyDown={onBoxKeyDown}
      >
        <div className="modal-h">
          <span id={titleId}>{title}</span>
          <button type="button" className="modal-x" aria-label="close" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="modal-b">{children}</div>
      </div>
    </div>,
    document.body,
  );
}
