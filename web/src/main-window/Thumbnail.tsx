// A preview image from a site, loaded lazily and without telling the site where it is shown;
// the placeholder ("▶" for something to play) stands in when there is none or it does not load.

import { useState } from "react";

export function Thumbnail({ src, placeholder = "▶", className = "" }: { src: string | null; placeholder?: string; className?: string }) {
  const [failed, setFailed] = useState(false);
  const shown = src !== null && src !== "" && !failed;
  return (
    <div className={`flex shrink-0 items-center justify-center overflow-hidden rounded-md bg-surface-2 text-muted ${className}`}>
      {shown ? (
        <img
          src={src}
          alt=""
          loading="lazy"
          referrerPolicy="no-referrer"
          onError={() => setFailed(true)}
          className="h-full w-full object-cover"
        />
      ) : (
        <span aria-hidden="true">{placeholder}</span>
      )}
    </div>
  );
}
