// The choice of a queue: the user's queues by name, the value a queue's id.

import type { ComponentProps } from "react";
import type { Queue } from "../bridge/records";

type Props = Omit<ComponentProps<"select">, "value" | "onChange"> & {
  queues: readonly Queue[];
  value: string;
  onChange(queue: string): void;
};

export function QueueSelect({ queues, value, onChange, className = "", ...props }: Props) {
  return (
    <select
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className={`rounded-md border border-border bg-surface px-2 py-1 ${className}`}
      {...props}
    >
      {queues.map((queue) => (
        <option key={queue.id} value={queue.id}>
          {queue.name}
        </option>
      ))}
    </select>
  );
}
