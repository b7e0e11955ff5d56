// Where the channel menu opens: at the pointer, pulled left and up so that it stays in the window.

export const CHANNEL_MENU_RESERVED_WIDTH = 240;
export const CHANNEL_MENU_RESERVED_HEIGHT = 320;
export const CHANNEL_MENU_MAX_HEIGHT = 300;

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export function placeChannelMenu(pointer: Point, window: Size): { left: number; top: number } {
  return {
    // Never off the top or left edge, however small the window.
    left: Math.max(0, Math.min(pointer.x, window.width - CHANNEL_MENU_RESERVED_WIDTH)),
    top: Math.max(0, Math.min(pointer.y, window.height - CHANNEL_MENU_RESERVED_HEIGHT)),
  };
}
