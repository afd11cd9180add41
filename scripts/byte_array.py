"""Shared pieces of the scripts that embed files as C++ byte arrays."""
import os


def byte_rows(data, signed=False):
    """The bytes as C++ initialiser rows of 24, each ending in a comma;
    signed rows suit a `char` array."""
    rows = []
    for i in range(0, len(data), 24):
        chunk = data[i:i + 24]
        rows.append(",".join(str(b - 256 if signed and b >= 128 else b) for b in chunk) + ",")
    return rows


def write_lines(target, lines):
    """Writes the lines through a temporary sibling, so a build stopped
    half-way never leaves a cut file that looks up to date."""
    temporary = target + ".tmp"
    with open(temporary, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(temporary, target)
