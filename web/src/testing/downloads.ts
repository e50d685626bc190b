// DownloadInfo records for tests: a plausible finished HTTP download, changed by `fields`.

import type { DownloadInfo } from "../bridge/records";

export function download(fields: Partial<DownloadInfo> & { id: number }): DownloadInfo {
  return {
    title: `File ${fields.id}.zip`,
    url: `https://files.example.com/${fields.id}.zip`,
    label: "file",
    ext: "zip",
    dir: "",
    state: "done",
    progress: 1,
    downloaded: 1000,
    total: 1000,
    speed: null,
    eta: null,
    part: 1,
    parts: 1,
    file: `/home/user/Downloads/File ${fields.id}.zip`,
    error: null,
    warning: null,
    engine: "file",
    segments: null,
    connections: null,
    createdAt: 1_700_000_000_000 + fields.id * 1000,
    queuePos: fields.id,
    finishedAt: null,
    pageUrl: null,
    log: [],
    category: "",
    queue: "main",
    speedLimitKbps: 0,
    ...fields,
  };
}
