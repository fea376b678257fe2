#pragma once

#include <string>

// What the helper inherits from its unprivileged caller and must not hand on to the tools it runs
// as root. Each returns false with problem when it cannot be done.

// Closes every descriptor from 3 up: whatever the caller left open (a file, a socket, the end of
// a pipe) would otherwise reach dpkg, the maintainer scripts and the scripts the helper runs.
bool CloseInheritedDescriptors(std::string& problem);

// Sets the resource limits the tools rely on to values of their own: a caller's low file-size,
// descriptor, memory or processor-time limit would stop dpkg half-way through a package, an
// unlimited stack weakens the placement of the tools' memory, and a root tool's core file would
// hold what root read. A hard limit that the helper may not raise is the most it gets.
bool ResetResourceLimits(std::string& problem);
