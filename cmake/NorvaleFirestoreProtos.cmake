# C++ for the Firestore v1 service and the messages it names, generated at build time from the
# protos that scripts/setup installs with npm (the package @google-cloud/firestore, pinned). The
# well-known google/protobuf types come with libprotobuf. Defines the target
# norvale_firestore_protos when the protos, protoc, its gRPC plug-in and gRPC are all there, and
# says why not otherwise.
set(_protos_home "$ENV{NORVALE_FIRESTORE_PROTOS_DIR}")
if(NOT _protos_home)
  set(_protos_home "$ENV{HOME}/.cache/norvale/firestore-protos")
endif()
set(NORVALE_FIRESTORE_PROTOS "${_protos_home}/node_modules/@google-cloud/firestore/build/protos"
    CACHE PATH "The folder holding google/firestore/v1/*.proto and their google/api, google/rpc, google/type imports")

if(TARGET norvale_firestore_protos)
  return()
endif()

set(_why "")
find_package(Protobuf QUIET)
find_package(gRPC CONFIG QUIET)
find_program(NORVALE_GRPC_CPP_PLUGIN grpc_cpp_plugin)
if(NOT Protobuf_FOUND OR NOT Protobuf_PROTOC_EXECUTABLE)
  set(_why "protoc and libprotobuf-dev are missing")
elseif(NOT gRPC_FOUND OR NOT NORVALE_GRPC_CPP_PLUGIN)
  set(_why "libgrpc++-dev and protobuf-compiler-grpc are missing")
elseif(NOT EXISTS "${NORVALE_FIRESTORE_PROTOS}/google/firestore/v1/firestore.proto")
  set(_why "the Firestore protos are not in ${NORVALE_FIRESTORE_PROTOS} (scripts/setup installs them)")
endif()
if(_why)
  message(STATUS "Firestore Listen stream: off (${_why}); listeners poll")
  return()
endif()
message(STATUS "Firestore Listen stream: on, protos from ${NORVALE_FIRESTORE_PROTOS}")

set(_protos
  google/firestore/v1/aggregation_result google/firestore/v1/bloom_filter google/firestore/v1/common
  google/firestore/v1/document google/firestore/v1/firestore google/firestore/v1/query
  google/firestore/v1/query_profile google/firestore/v1/write
  google/api/annotations google/api/client google/api/field_behavior google/api/http
  google/api/launch_stage google/rpc/status google/type/latlng)
set(_out "${CMAKE_BINARY_DIR}/generated/firestore_protos")
set(_inputs "")
set(_generated "")
foreach(_p IN LISTS _protos)
  list(APPEND _inputs "${NORVALE_FIRESTORE_PROTOS}/${_p}.proto")
  list(APPEND _generated "${_out}/${_p}.pb.cc" "${_out}/${_p}.pb.h")
endforeach()
# Only the service file has a service; its stubs are the one gRPC file compiled.
list(APPEND _generated "${_out}/google/firestore/v1/firestore.grpc.pb.cc" "${_out}/google/firestore/v1/firestore.grpc.pb.h")
list(TRANSFORM _protos APPEND ".proto" OUTPUT_VARIABLE _relative)
add_custom_command(
  OUTPUT ${_generated}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_out}"
  COMMAND ${Protobuf_PROTOC_EXECUTABLE} -I "${NORVALE_FIRESTORE_PROTOS}" -I "${Protobuf_INCLUDE_DIRS}"
          --cpp_out=${_out} ${_relative}
  COMMAND ${Protobuf_PROTOC_EXECUTABLE} -I "${NORVALE_FIRESTORE_PROTOS}" -I "${Protobuf_INCLUDE_DIRS}"
          --grpc_out=${_out} --plugin=protoc-gen-grpc=${NORVALE_GRPC_CPP_PLUGIN} google/firestore/v1/firestore.proto
  DEPENDS ${_inputs}
  WORKING_DIRECTORY "${NORVALE_FIRESTORE_PROTOS}"
  COMMENT "Generating the Firestore v1 protos"
  VERBATIM)

list(FILTER _generated INCLUDE REGEX "\\.cc$")
# Generated code: built without the house warnings, and its headers included as system headers so
# they raise none in our files.
add_library(norvale_firestore_protos STATIC ${_generated})
target_include_directories(norvale_firestore_protos SYSTEM PUBLIC "${_out}")
target_link_libraries(norvale_firestore_protos PUBLIC protobuf::libprotobuf gRPC::grpc++)
set_target_properties(norvale_firestore_protos PROPERTIES POSITION_INDEPENDENT_CODE ON)
