// One typed call per program command; every screen goes through these. Each method passes
// exactly the argument names the command reads; an argument left undefined is left out of
// the JSON object (JSON.stringify drops it), so a probe of a plain link carries `url` alone.

import { invoke, listen } from "./index";
import type {
  AppInfo,
  AppUpdateInfo,
  BatchProgress,
  ChangelogEntry,
  CatchRules,
  ChecksumResult,
  Crash,
  DownloadInfo,
  DownloadRequest,
  ExtensionInfo,
  GrabberProgress,
  GrabberResult,
  ListRequest,
  ProbeReply,
  Report,
  Settings,
  SubscriptionRequest,
  SubscriptionView,
  ToolVersions,
  WhenDoneEvent,
  YtdlpCheck,
  YtdlpStatus,
} from "./records";

type Id = { id: number };

export const commands = {
  toolVersions: () => invoke<ToolVersions>("tool_versions"),
  list: () => invoke<DownloadInfo[]>("list_downloads"),
  getSettings: () => invoke<Settings>("get_settings"),
  defaultDir: () => invoke<string>("default_download_dir"),
  takeOpenUrls: () => invoke<string[]>("take_open_urls"),
  runningQueues: () => invoke<string[]>("running_queues"),
  hasProxyPassword: () => invoke<boolean>("has_proxy_password"),
  pickLinkList: () => invoke<string | null>("pick_link_list"),
  cancelWhenDone: () => invoke<null>("cancel_when_done"),
  subscriptionsList: () => invoke<SubscriptionView[]>("subscriptions_list"),
  grabberStop: () => invoke<null>("grabber_stop"),
  ytdlpStatus: () => invoke<YtdlpStatus>("ytdlp_status"),
  ytdlpCheckNow: () => invoke<YtdlpCheck>("ytdlp_check_now"),
  ytdlpRollBack: () => invoke<YtdlpStatus>("ytdlp_roll_back"),
  appInfo: () => invoke<AppInfo>("app_info"),
  exportSettings: () => invoke<string | null>("export_settings"),
  importSettings: () => invoke<Settings | null>("import_settings"),
  reportPending: () => invoke<Crash | null>("report_pending"),
  reportDismiss: () => invoke<null>("report_dismiss"),
  appUpdateCheck: () => invoke<AppUpdateInfo | null>("app_update_check"),
  appUpdateInstall: () => invoke<null>("app_update_install"),
  catchDefaults: () => invoke<CatchRules>("catch_defaults"),
  extensionInfo: () => invoke<ExtensionInfo>("extension_info"),
  openExtensionFolder: () => invoke<null>("open_extension_folder"),

  pause: (id: number) => invoke<null>("pause_download", { id } satisfies Id),
  resume: (id: number) => invoke<null>("resume_download", { id } satisfies Id),
  cancel: (id: number) => invoke<null>("cancel_download", { id } satisfies Id),
  remove: (id: number) => invoke<null>("remove_download", { id } satisfies Id),
  open: (id: number) => invoke<null>("open_download", { id } satisfies Id),
  openFolder: (id: number) => invoke<null>("open_download_folder", { id } satisfies Id),
  recaptureLink: (id: number) => invoke<boolean>("recapture_link", { id } satisfies Id),
  subscriptionRemove: (id: string) => invoke<null>("subscription_remove", { id }),
  subscriptionCheck: (id: string) => invoke<number>("subscription_check", { id }),

  probe: (url: string, item?: number) => invoke<ProbeReply>("probe_url", { url, item }),
  start: (request: DownloadRequest) => invoke<DownloadInfo>("start_download", { request }),
  move: (id: number, delta: -1 | 1) => invoke<null>("move_download", { id, delta }),
  setSettings: (settings: Settings) => invoke<Settings>("set_settings", { settings }),
  chooseFolder: (current?: string) => invoke<string | null>("choose_folder", { current }),
  refreshLink: (id: number, url: string) => invoke<DownloadInfo>("refresh_link", { id, url }),
  startQueue: (queue: string) => invoke<null>("start_queue", { queue }),
  stopQueue: (queue: string) => invoke<null>("stop_queue", { queue }),
  setDownloadQueue: (id: number, queue: string) => invoke<DownloadInfo>("set_download_queue", { id, queue }),
  setDownloadLimit: (id: number, kbps: number) => invoke<DownloadInfo>("set_download_limit", { id, kbps }),
  saveLogin: (host: string, user: string, password: string, remember: boolean) =>
    invoke<null>("save_login", { host, user, password, remember }),
  setProxyPassword: (password: string) => invoke<null>("set_proxy_password", { password }),
  batchAdd: (urls: string[], queue: string, audio: boolean) => invoke<number>("batch_add", { urls, queue, audio }),
  subscriptionAdd: (request: SubscriptionRequest) => invoke<SubscriptionView>("subscription_add", { request }),
  subscriptionUpdate: (id: string, enabled: boolean, quality: string, everyHours: number, folder: boolean) =>
    invoke<SubscriptionView | null>("subscription_update", { id, enabled, quality, everyHours, folder }),
  grabberScan: (url: string, depth: number, types: string[]) => invoke<GrabberResult>("grabber_scan", { url, depth, types }),
  addList: (request: ListRequest) => invoke<number>("add_list", { request }),
  verifyChecksum: (id: number, expected: string) => invoke<ChecksumResult>("verify_checksum", { id, expected }),
  reportPreview: (kind: string, message: string, email: string) => invoke<Report>("report_preview", { kind, message, email }),
  reportSend: (kind: string, message: string, email: string, preview: Report | null) =>
    invoke<string>("report_send", { kind, message, email, preview }),
  appUpdateSkip: (version: string) => invoke<Settings>("app_update_skip", { version }),
  appChangelog: (after?: string) => invoke<ChangelogEntry[]>("app_changelog", { after }),
  openExtensionsPage: (browser: string) => invoke<null>("open_extensions_page", { browser }),

  // The shell's link opener: the default handler only (a caller-named program is refused).
  openUrl: (url: string) => invoke<null>("plugin:opener|open_url", { url }),
};

export const events = {
  onUpdate: (handler: (info: DownloadInfo) => void) => listen("download-update", handler),
  onRemoved: (handler: (id: number) => void) => listen("download-removed", handler),
  onOpenUrl: (handler: () => void) => listen("open-url", handler),
  onWhenDone: (handler: (event: WhenDoneEvent) => void) => listen("when-done", handler),
  onBatchProgress: (handler: (progress: BatchProgress) => void) => listen("batch-progress", handler),
  onGrabberProgress: (handler: (progress: GrabberProgress) => void) => listen("grabber-progress", handler),
  onSubscriptionsChanged: (handler: () => void) => listen("subscriptions-changed", handler),
  onAppUpdate: (handler: (update: AppUpdateInfo) => void) => listen("app-update", handler),
  onAppUpdateProgress: (handler: (progress: { done: number; total: number | null }) => void) =>
    listen("app-update-progress", handler),
  onExtensionConnected: (handler: () => void) => listen("extension-connected", handler),
};
