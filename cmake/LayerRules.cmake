# The layers, lowest first, and the folders each may include: a layer sees
# the layers below it that it is built on, never one above it. Only ui/ and
# app/ may include Qt.
set(VORLIX_LAYER_NAMES common engine core cli ui app sample)
set(VORLIX_LAYERS_common common)
set(VORLIX_LAYERS_engine common engine)
set(VORLIX_LAYERS_core common engine core)
set(VORLIX_LAYERS_cli common engine core cli)
set(VORLIX_LAYERS_ui common engine core ui)
set(VORLIX_LAYERS_app common engine core ui app)
set(VORLIX_LAYERS_sample sample)
set(VORLIX_QT_LAYERS ui app)
