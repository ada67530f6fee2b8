# The compress target calls the C boundary, linked from its objects.
target_link_libraries(${name} PRIVATE quarnex_ffi_objects)
