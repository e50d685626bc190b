// The installed program's journey, on the end-to-end tests' private desktop and with their
// settings; run by check_install through tests/e2e/run.
import config from "../e2e/playwright.config";

export default { ...config, testDir: "." };
