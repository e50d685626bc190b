// One typed call per program command; every screen goes through these.

import { invoke } from "./index";

export interface AppInfo {
  name: string;
  version: string;
}

export const commands = {
  appInfo: () => invoke<AppInfo>("app_info"),
};
