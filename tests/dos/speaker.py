"""Reads DOSBox's recording of the PC speaker (raw signed 16-bit little-endian
stereo at 32 kHz) back into what the program played: the stretches of tone,
and in each the sweeps of rising steps with their frequencies."""

import array
import bisect

RATE = 32000
PIT_HZ = 1193181


def load(path):
    """The left channel's samples."""
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if samples.itemsize != 2 or array.array("h", [1]).tobytes() != b"\x01\x00":
        raise RuntimeError("this reader expects 16-bit little-endian samples")
    return samples[0::2]


def rising_edges(samples, threshold=1000):
    """Times in seconds at which the wave rises through 0 on its way from
    below -threshold to above +threshold. The speaker's square wave swings
    thousands either way; the slow drift that DOSBox leaves after a tone
    stops never reaches the threshold."""
    edges = []
    low = False
    last_low = 0
    for i, v in enumerate(samples):
        if v < -threshold:
            low = True
            last_low = i
        elif low and v > threshold:
            low = False
            # The crossing of 0 between the last low sample and this one.
            j = last_low
            while j + 1 < i and samples[j + 1] < 0:
                j += 1
            a, b = samples[j], samples[j + 1]
            edges.append((j + (-a) / (b - a)) / RATE)
    return edges


def tones(edges, gap=0.05):
    """Splits the edges into stretches of sound separated by silences of
    more than `gap` seconds; returns lists of edges."""
    stretches = []
    for e in edges:
        if stretches and e - stretches[-1][-1] <= gap:
            stretches[-1].append(e)
        else:
            stretches.append([e])
    return stretches


def frequency(edges, start, end):
    """The mean frequency of the edges between two times, or None."""
    i = bisect.bisect_left(edges, start)
    j = bisect.bisect_right(edges, end) - 1
    if j - i < 2:
        return None
    return (j - i) / (edges[j] - edges[i])


def sweep_starts(edges):
    """Where the pitch falls back from the top of a sweep (cycles shorter
    than 0.6 ms) to its bottom (longer than 0.9 ms), and the first edge."""
    starts = [edges[0]]
    for i in range(4, len(edges) - 1):
        if edges[i + 1] - edges[i] > 0.0009 and all(edges[k + 1] - edges[k] < 0.0006 for k in range(i - 3, i)):
            starts.append(edges[i])
    return starts


def step_frequencies(edges, start, step=0.020, count=50):
    """The frequency in the middle of each of `count` steps of `step`
    seconds from `start` (None where no tone was measured)."""
    return [frequency(edges, start + n * step + step * 0.2, start + n * step + step * 0.8) for n in range(count)]


def sounded(hertz):
    """The frequency that the speaker really makes for a requested one."""
    return PIT_HZ / (PIT_HZ // hertz)
