# A new scratch folder under WORK_DIR for one run of a script test: two test runs of
# one build folder at the same time each work in their own.
function(new_scratch_folder out name)
    string(RANDOM LENGTH 12 suffix)
    set(folder "${WORK_DIR}/${name}.${suffix}")
    file(MAKE_DIRECTORY "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()
