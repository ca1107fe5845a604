// Which keys the pick-up desk takes for its bib field. The field keeps the
// focus for a barcode scanner only while nothing else has it: a control the
// operator moved to by keyboard (the menu, the language switch, a button)
// keeps its keys, and Tab leaves the field like anywhere else.

// Where a key went: the bib field; nowhere in particular (the page itself,
// text, or a control that took the focus from a mouse click, which a scan
// right after must not go to); another text field; a control reached by
// keyboard.
export type KeyTarget = 'field' | 'nowhere' | 'editable' | 'control'

// take: Enter ends a scan; decline: Esc answers the second-ticket question
// no; redirect: a character typed outside the field goes into it; typed: the
// desk is not quiet (any other key); leave: the key is not the desk's.
export type KeyAction = 'take' | 'decline' | 'redirect' | 'typed' | 'leave'

export interface KeyFacts {
  key: string
  modifier: boolean
  composing: boolean
  target: KeyTarget
  question: boolean
}

export function deskKeyAction(k: KeyFacts): KeyAction {
  if (k.modifier || k.composing || k.target === 'editable') return 'leave'
  if (k.key === 'Escape') return k.question ? 'decline' : 'leave'
  if (k.key === 'Tab') return 'leave'
  if (k.target === 'control') return 'leave'
  if (k.key === 'Enter') return 'take'
  if (k.target === 'nowhere' && k.key.length === 1) return 'redirect'
  return 'typed'
}

// The target of a key from the element that has the focus; `byKeyboard`:
// that element got the focus from the keyboard (or a script), not from a
// click. (The browser's :focus-visible cannot tell: a key pressed on a
// clicked element makes it match.)
export function keyTarget(el: Element | null, field: Element | null | undefined, byKeyboard: boolean): KeyTarget {
  if (!el || el === document.body || el === document.documentElement) return 'nowhere'
  if (field && el === field) return 'field'
  const h = el as HTMLElement
  if (h.isContentEditable || el.tagName === 'TEXTAREA') return 'editable'
  if (el.tagName === 'INPUT') {
    const type = (el as HTMLInputElement).type
    if (!['radio', 'checkbox', 'button', 'submit', 'range'].includes(type)) return 'editable'
  }
  return byKeyboard ? 'control' : 'nowhere'
}

// Follows how the focus moves: whether the element that has it now got it
// from a pointer (mouse, touch, pen) or otherwise.
export class FocusOrigin {
  private pointerDown = false
  private fromPointer: EventTarget | null = null
  private readonly onPointerDown = () => {
    this.pointerDown = true
  }
  private readonly onPointerUp = () => {
    setTimeout(() => (this.pointerDown = false))
  }
  private readonly onFocusIn = (e: FocusEvent) => {
    this.fromPointer = this.pointerDown ? e.target : null
  }

  attach(): void {
    window.addEventListener('pointerdown', this.onPointerDown, true)
    window.addEventListener('pointerup', this.onPointerUp, true)
    window.addEventListener('pointercancel', this.onPointerUp, true)
    window.addEventListener('focusin', this.onFocusIn, true)
  }

  detach(): void {
    window.removeEventListener('pointerdown', this.onPointerDown, true)
    window.removeEventListener('pointerup', this.onPointerUp, true)
    window.removeEventListener('pointercancel', this.onPointerUp, true)
    window.removeEventListener('focusin', this.onFocusIn, true)
  }

  byKeyboard(el: Element | null): boolean {
    return !!el && el !== this.fromPointer
  }
}
