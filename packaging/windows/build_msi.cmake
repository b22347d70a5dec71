# Builds OrvanaIF-<version>-x64.msi from OrvanaIF.wxs with wixl. Run as a
# script, by the Windows build's target orvana_msi and by the package test
# (which builds an earlier version from the same files):
#   cmake -DVERSION=1.0.2 -DSTAGE=<folder> -DACTIONS_DLL=<dll> -DICON=<ico>
#         -DOUTPUT=<file.msi> [-DWIXL=<wixl>] [-DMSIBUILD=<msibuild>]
#         -P build_msi.cmake
foreach(var VERSION STAGE ACTIONS_DLL ICON OUTPUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "build_msi.cmake: ${var} must be given")
  endif()
endforeach()
foreach(tool WIXL MSIBUILD)
  string(TOLOWER ${tool} name)
  if(NOT ${tool})
    find_program(${tool} ${name})
    if(NOT ${tool})
      message(FATAL_ERROR "${name} not found (Debian packages wixl and msitools)")
    endif()
  endif()
endforeach()

# Windows Installer compares the first three fields of ProductVersion only
# (major.minor.build, at most 255.255.65535): a fourth field would make two
# releases look equal, and the newer one would not replace the older one.
if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "The package version must have exactly three fields (major.minor.patch), "
                      "since Windows Installer compares only those; got '${VERSION}'")
endif()
if(CMAKE_MATCH_1 GREATER 255 OR CMAKE_MATCH_2 GREATER 255 OR CMAKE_MATCH_3 GREATER 65535)
  message(FATAL_ERROR "The package version ${VERSION} exceeds 255.255.65535, the largest Windows Installer knows")
endif()

# A ProductCode per version, derived from it: a new version is a new product
# (a major upgrade), and building a version again gives the same code, so
# the same version can never be installed twice beside itself.
# Fixed for ever: every version of OrvanaIF carries it, so a newer package
# finds and replaces an older one.
set(upgrade_code A1B09D0C-CB11-4CA2-B30D-EA7DB7796326)
string(UUID product_code NAMESPACE 0D9B9D03-05F7-4EAA-9225-0EB3D326F241
       NAME "OrvanaIF ${VERSION} x64" TYPE SHA1 UPPER)

# wixl 0.101 finds source files only relative to its working folder: it runs
# in / and gets every path relative to it.
foreach(var STAGE ACTIONS_DLL ICON)
  get_filename_component(path "${${var}}" ABSOLUTE)
  string(REGEX REPLACE "^/+" "" ${var}_FROM_ROOT "${path}")
endforeach()
get_filename_component(wxs ${CMAKE_CURRENT_LIST_DIR}/OrvanaIF.wxs ABSOLUTE)
get_filename_component(output "${OUTPUT}" ABSOLUTE)
file(REMOVE ${output})
execute_process(
  COMMAND ${WIXL} --arch x64
          -D Version=${VERSION} -D ProductCode=${product_code} -D UpgradeCode=${upgrade_code}
          -D Stage=${STAGE_FROM_ROOT} -D ActionsDll=${ACTIONS_DLL_FROM_ROOT} -D Icon=${ICON_FROM_ROOT}
          -o ${output} ${wxs}
  WORKING_DIRECTORY /
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${output})
  message(FATAL_ERROR "wixl failed (${rc})")
endif()

# What wixl 0.101 cannot express, added as plain Windows Installer rows:
# - the component condition RECORDSFOLDER: without the property no
#   records-folder value is written, whatever ADDLOCAL says;
# - that component made permanent (msidbComponentAttributesPermanent, 0x10);
# - the component condition EXPORTINGWORKSTATION likewise (not permanent:
#   uninstall removes that value);
# - the feature condition that switches autostart on when the Run value is
#   there already (level 1 instead of 1000);
# - no migration of feature states from the earlier version (the
#   msidbUpgradeAttributesMigrateFeatures flag cleared), so autostart
#   follows the machine and not what the earlier package once installed;
# - RECORDSFOLDER, EXPORTINGWORKSTATION and the two found values as secure properties, so they also reach
#   the installation when a management tool installs with elevated rights.
execute_process(
  COMMAND ${MSIBUILD} ${output}
    -q "UPDATE `Component` SET `Condition` = 'RECORDSFOLDER', `Attributes` = 276 WHERE `Component` = 'RecordsFolderValue'"
    -q "UPDATE `Component` SET `Condition` = 'EXPORTINGWORKSTATION' WHERE `Component` = 'ExportingWorkstationValue'"
    -q "CREATE TABLE `Condition` (`Feature_` CHAR(38) NOT NULL, `Level` SHORT NOT NULL, `Condition` CHAR(255) PRIMARY KEY `Feature_`, `Level`)"
    -q "INSERT INTO `Condition` (`Feature_`, `Level`, `Condition`) VALUES ('Autostart', 1, 'AUTOSTARTFOUND')"
    -q "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'"
    -q "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('{${upgrade_code}}', '${VERSION}', 0, 'WIX_UPGRADE_DETECTED')"
    -q "UPDATE `Property` SET `Value` = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;RECORDSFOLDER;AUTOSTARTFOUND;EXPORTINGWORKSTATION;EXPORTINGWORKSTATIONFOUND' WHERE `Property` = 'SecureCustomProperties'"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${output})
  message(FATAL_ERROR "msibuild failed (${rc})")
endif()
