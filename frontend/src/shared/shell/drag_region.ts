// The desktop shell moves the window when a primary press lands on an element with this
// attribute (macOS title-bar strips only).
export const DRAG_REGION_ATTRIBUTE = 'data-fennowick-drag-region';
