// Texts in the locale's collation order, turned into numbers: each text's place among the
// texts seen so far, texts the collation holds equal sharing one place. A sort then compares
// numbers, and comparing ten thousand texts by the collation happens once per text (when it is
// first seen), not on every sort. Texts are only added: a place is good until the next add.

const collator = new Intl.Collator();

export interface CollationPlaces {
  add(texts: Iterable<string>): void;
  // The place of a text added before, else undefined.
  placeOf(text: string): number | undefined;
  // Numbers the texts added since the last time, ahead of the next placeOf().
  number(): void;
  readonly size: number;
}

// The first index from `from` whose text sorts after `text`.
function firstAfter(sorted: readonly string[], text: string, from: number, compare: (a: string, b: string) => number): number {
  let low = from;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (compare(sorted[middle]!, text) > 0) high = middle;
    else low = middle + 1;
  }
  return low;
}

export function createCollationPlaces(compare: (a: string, b: string) => number = collator.compare): CollationPlaces {
  let sorted: string[] = [];
  let places = new Map<string, number>();
  let stale = false;

  const number = () => {
    places = new Map();
    let place = 0;
    for (let i = 0; i < sorted.length; i++) {
      if (i > 0 && compare(sorted[i - 1]!, sorted[i]!) !== 0) place += 1;
      places.set(sorted[i]!, place);
    }
    stale = false;
  };

  return {
    add(texts) {
      const fresh = new Set<string>();
      for (const text of texts) if (!places.has(text)) fresh.add(text);
      if (fresh.size === 0) return;
      const added = [...fresh].sort(compare);
      const merged: string[] = [];
      let at = 0;
      for (const text of added) {
        const end = firstAfter(sorted, text, at, compare);
        while (at < end) merged.push(sorted[at++]!);
        merged.push(text);
      }
      while (at < sorted.length) merged.push(sorted[at++]!);
      sorted = merged;
      // Known at once, numbered when first asked.
      for (const text of fresh) places.set(text, -1);
      stale = true;
    },
    placeOf(text) {
      if (stale) number();
      return places.get(text);
    },
    number() {
      if (stale) number();
    },
    get size() {
      return sorted.length;
    },
  };
}
