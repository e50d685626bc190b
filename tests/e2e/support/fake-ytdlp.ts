// The fake yt-dlp of the native tests (tests/support/fake_ytdlp.cpp, built beside velmora) as
// the program's yt-dlp for one test: a tools folder with yt-dlp/yt-dlp.exe linked to the fake
// and Debian's ffmpeg and ffprobe as ffmpeg.exe and ffprobe.exe, and a scenario file that says
// what each run prints and writes, chosen by its arguments. Every run leaves a record of its
// arguments.

import { execFileSync } from "node:child_process";
import { mkdir, readdir, readFile, symlink, writeFile } from "node:fs/promises";
import path from "node:path";

export type Step =
  | { out: string }
  | { download: { from: string; to: string; chunks: number; pause_ms: number } }
  | { run: string[] };

export interface Case {
  // Argument runs that must all stand in the arguments, each as one piece.
  when: string[][];
  steps: Step[];
  exit?: number;
}

export class FakeYtdlp {
  private constructor(readonly folder: string) {}

  // The tools folder and records under `folder`; every other run prints a version.
  static async make(folder: string, cases: Case[]): Promise<FakeYtdlp> {
    const fake = path.join(path.dirname(process.env.VELMORA_BIN!), "velmora_fake_ytdlp");
    await mkdir(path.join(folder, "tools/yt-dlp"), { recursive: true });
    await mkdir(path.join(folder, "records"), { recursive: true });
    await symlink(fake, path.join(folder, "tools/yt-dlp/yt-dlp.exe"));
    for (const tool of ["ffmpeg", "ffprobe"]) await symlink(`/usr/bin/${tool}`, path.join(folder, `tools/${tool}.exe`));
    const scenario = { record_dir: path.join(folder, "records"), steps: [{ out: "2025.01.01\n" }], cases };
    await writeFile(path.join(folder, "scenario.json"), JSON.stringify(scenario));
    return new FakeYtdlp(folder);
  }

  // What the program's environment needs to find the fake.
  get env(): Record<string, string> {
    return {
      VELMORA_BIN_DIR: path.join(this.folder, "tools"),
      VELMORA_FAKE_YTDLP_SCENARIO: path.join(this.folder, "scenario.json"),
    };
  }

  // The arguments of every run so far, oldest first.
  async runs(): Promise<string[][]> {
    const dir = path.join(this.folder, "records");
    const files = (await readdir(dir)).filter((name) => name.endsWith(".json")).sort();
    return Promise.all(files.map(async (name) => (JSON.parse(await readFile(path.join(dir, name), "utf8")) as { args: string[] }).args));
  }
}

// yt-dlp's line naming the finished file.
export function finishedFile(file: string): Step {
  return { out: `VLFILE ${JSON.stringify(file)}\n` };
}

// A one-second clip with H.264 picture and AAC sound, made by Debian's ffmpeg.
export function makeClip(file: string, frequency: number): void {
  execFileSync("/usr/bin/ffmpeg", [
    "-nostdin", "-v", "error", "-y",
    "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1",
    "-f", "lavfi", "-i", `sine=frequency=${frequency}:duration=1`,
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", file,
  ]);
}

// ffprobe's codec names of the file's streams, in order.
export function streamCodecs(file: string): string[] {
  const out = execFileSync("/usr/bin/ffprobe", ["-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file], {
    encoding: "utf8",
  });
  return out.split(/\s+/).filter((word) => word !== "");
}
