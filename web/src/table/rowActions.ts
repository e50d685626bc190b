// What the table itself does to a download: the double-click action (also Enter) and removal
// (Delete). A failure is shown in the web view's alert box.

import { commands } from "../bridge/commands";
import { errorText } from "../bridge/index";
import { isActive, type DoubleClick, type DownloadInfo } from "../bridge/records";

function alertOnFailure(call: Promise<unknown>): void {
  call.catch((failure: unknown) => window.alert(errorText(failure)));
}

// "open" opens a finished download and shows the details of any other; "details" always
// shows them; "folder" opens the folder in any state.
export function runDoubleClick(info: DownloadInfo, action: DoubleClick, showDetails: (id: number) => void): void {
  if (action === "folder") alertOnFailure(commands.openFolder(info.id));
  else if (action === "open" && info.state === "done") alertOnFailure(commands.open(info.id));
  else showDetails(info.id);
}

export function removeUnlessActive(info: DownloadInfo): void {
  if (!isActive(info.state)) alertOnFailure(commands.remove(info.id));
}
