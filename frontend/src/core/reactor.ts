/** A running reaction to store changes or events; stopping it ends every callback. */
export type StopReactor = () => void;
