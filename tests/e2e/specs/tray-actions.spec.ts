// The tray while downloads run: its tooltip counts them and adds their speeds, "Pause all" pauses
// them (the tooltip goes back to the name alone) and "Resume all" starts them again.

import { expect, test } from "../support/fixtures";
import { clickTrayItem, trayMenu, trayName, trayProperty } from "../support/desktop-tools";
import { FileServer, fileBytes } from "../support/file-server";
import { secondStart } from "../support/second-start";

const tooltipText = async (pid: number) => /\('[^']*', @a\(iiay\) \[\], '([^']*)'/.exec(await trayProperty(pid, "ToolTip"))?.[1];

test("the tooltip follows three running downloads, and pause all and resume all act on them", async ({ velmora, desktop }) => {
  test.setTimeout(90_000);
  const pid = velmora.process.pid!;
  await desktop.waitForCall("tray", "RegisterStatusNotifierItem", (call) => call.args.includes(trayName(pid)));
  const server = await FileServer.start();
  try {
    // Slow enough to stay running for the whole test: 3 MiB at 32 KiB/s a connection.
    for (const name of ["one.bin", "two.bin", "three.bin"]) {
      const link = server.serve(`/${name}`, { bytes: fileBytes(3 * 1024 * 1024), rate: 32 * 1024 });
      expect((await secondStart(velmora, ["-a", link, "-s"])).stdout).toBe(`Downloading: ${name}\n`);
    }
    await expect.poll(() => tooltipText(pid), { timeout: 20_000 }).toMatch(/^Velmora · 3 downloading · \d+\.\d MB\/s$/);

    const menu = await trayMenu(pid);
    expect(menu.labels).toEqual(["Open Velmora", "Pause all", "Resume all", "-", "Quit Velmora"]);
    await clickTrayItem(pid, menu.ids[1]!);
    await expect.poll(() => tooltipText(pid), { timeout: 20_000 }).toBe("Velmora");
    await clickTrayItem(pid, menu.ids[2]!);
    await expect.poll(() => tooltipText(pid), { timeout: 20_000 }).toMatch(/^Velmora · 3 downloading · /);
  } finally {
    await server.stop();
  }
});
