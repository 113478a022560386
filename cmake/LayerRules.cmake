# The layers, lowest first, and the folders each may include: a layer sees
# the layers below it that it is built on, never one above it. Only ui/ and
# app/ may include Qt. tests/support is shared by the tests, the fuzzers and
# the benchmarks, and holds the engine's reference search: it sees the engine
# only, so that what it checks cannot lean on the layers it checks from.
set(VORLIX_LAYER_NAMES common engine core cli ui app sample tests/support)
set(VORLIX_LAYERS_common common)
set(VORLIX_LAYERS_engine common engine)
set(VORLIX_LAYERS_core common engine core)
set(VORLIX_LAYERS_cli common engine core cli)
set(VORLIX_LAYERS_ui common engine core ui)
set(VORLIX_LAYERS_app common engine core ui app)
set(VORLIX_LAYERS_sample sample)
set(VORLIX_LAYERS_tests/support common engine tests/support)
set(VORLIX_QT_LAYERS ui app)

# The files of a layer that the check reads: every C and C++ source and
# header by any of the names compilers take, and the pieces included into
# them (.inc, .inl, .ipp, .tpp...).
set(VORLIX_SOURCE_REGEX
    "\\.(c|cc|cp|cpp|cxx|c\\+\\+|C|h|hh|hp|hpp|hxx|h\\+\\+|H|inc|inl|ipp|ixx|tpp|tcc|txx|cppm|ccm|cxxm|mpp|m|mm)$")

# The files of `layer` under `root` that the check reads, sorted.
function(vorlix_layer_sources root layer result)
    file(GLOB_RECURSE files LIST_DIRECTORIES false ${root}/${layer}/*)
    list(FILTER files INCLUDE REGEX "${VORLIX_SOURCE_REGEX}")
    list(SORT files)
    set(${result} ${files} PARENT_SCOPE)
endfunction()
