// The choice of a queue: the user's queues by name, the value a queue's id.

import type { Queue } from "../bridge/records";
import { Choice, type ChoiceProps } from "./fields";

type Props = Omit<ChoiceProps<string>, "options"> & { queues: readonly Pick<Queue, "id" | "name">[] };

export function QueueSelect({ queues, ...props }: Props) {
  return <Choice options={queues.map((queue) => ({ value: queue.id, text: queue.name }))} {...props} />;
}
