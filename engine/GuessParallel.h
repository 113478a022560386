#pragma once

#include <cstddef>
#include <functional>

// The guess's independent pieces of work (families, groups of encodings)
// spread over the machine's cores.

// Calls work(k) for every k below `count`, each once, on as many threads as
// the machine has cores (at most `count`); the calling thread takes part,
// and only it calls afterEach(finished) once one of its items is done, with
// the items any thread has finished by then, and with `count` at the end. `work` must touch nothing
// another item touches. An exception thrown by `work` ends the other
// threads once their item is done and is thrown again here.
void ForEachOnCores(size_t count, const std::function<void(size_t)>& work,
                    const std::function<void(size_t)>& afterEach = {});
