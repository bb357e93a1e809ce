#pragma once
// Paths of patch files: "patches/<name>.json" at the top of the tree,
// "patches/<folder>/<name>.json" inside a folder, where the folder is a path
// relative to patches/ with "/" between its levels.

constexpr int kPatchPathSize = 512;

// 1 when path, taken relative to patches/, names something inside it: every
// component between "/" (or "\") is non-empty and neither "." nor "..", so
// an absolute path, "a//b", "a/" and any ".." are refused. The empty path
// (the top folder) counts as inside only when allowEmpty is set.
int patchPathStaysInside(const char* path, int allowEmpty);

// Forms the path of the patch name in folder (null or empty for the top)
// into out. A name with "/" reaches a folder below folder. Returns 1, or 0
// (and an empty out) when the folder or the name would leave patches/, the
// name is empty, or the path does not fit into size bytes.
// The path begins with root, the patches folder (the program's patches/
// when null).
int patchBuildPath(char* out, int size, const char* folder, const char* name, const char* root = nullptr);
