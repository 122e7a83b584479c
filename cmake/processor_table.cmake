# Reads cmake/processors.table (its opening comment names the columns).
#
#   rastersnap_processor_row(PROCESSOR PREFIX)
#     sets PREFIX_machine, PREFIX_debian, PREFIX_triple, ... (one variable
#     per column) in the caller's scope, or stops the configuration when the
#     table has no row for PROCESSOR
#   rastersnap_processor_list(VARIABLE)
#     sets VARIABLE to the processors of every row, in the table's order
#
# Toolchain files include this too, each time CMake reads them again for a
# check's project: it reads a file and sets variables, nothing else.
set(rastersnap_processor_table ${CMAKE_CURRENT_LIST_DIR}/processors.table)
set(rastersnap_processor_columns
  processor machine debian triple multiarch musl musl_preset qemu max_bytes page since elf bits order arm_arch package boot_cpu)

function(rastersnap_processor_rows variable)
  file(STRINGS ${rastersnap_processor_table} lines REGEX "^[^#]")
  set(rows "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields count)
    list(LENGTH rastersnap_processor_columns columns)
    if(NOT count EQUAL columns)
      message(FATAL_ERROR "${rastersnap_processor_table}: ${count} fields, not ${columns}, in: ${line}")
    endif()
    list(JOIN fields "|" row)
    list(APPEND rows "${row}")
  endforeach()
  set(${variable} "${rows}" PARENT_SCOPE)
endfunction()

function(rastersnap_processor_list variable)
  rastersnap_processor_rows(rows)
  set(processors "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "\\|.*" "" processor "${row}")
    list(APPEND processors ${processor})
  endforeach()
  set(${variable} ${processors} PARENT_SCOPE)
endfunction()

function(rastersnap_processor_row processor prefix)
  rastersnap_processor_rows(rows)
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 first)
    if(first STREQUAL processor)
      foreach(column IN LISTS rastersnap_processor_columns)
        list(POP_FRONT fields value)
        if(value STREQUAL "-")
          set(value "")
        endif()
        set(${prefix}_${column} "${value}" PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${rastersnap_processor_table} has no row for the processor '${processor}'")
endfunction()
