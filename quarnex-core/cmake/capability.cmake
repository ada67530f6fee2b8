# The model capability snapshots, linked into the engine as read-only bytes.
quarnex_embed(quarnex_core quarnex_capability_reasoning
  "${CMAKE_CURRENT_SOURCE_DIR}/data/capability/reasoning.json")
quarnex_embed(quarnex_core quarnex_capability_ratings
  "${CMAKE_CURRENT_SOURCE_DIR}/data/capability/ratings.json")
