# fish completion for tolvane-cli: the same words as the bash completion
# (res/completion/tolvane-cli.bash): commands, their options and the global
# ones, flash module names, the attached testers from sysfs (nothing is sent
# to a tester), folders and files. Installed in fish's vendor_completions.d.

function __tolvane_cli_testers
    for node in /sys/class/hidraw/hidraw*
        set -l uevent $node/device/uevent
        grep -qix 'HID_ID=0003:0000EB03:00000360' $uevent 2>/dev/null; or continue
        set -l serial (sed -n 's/^HID_UNIQ=//p' $uevent)
        test -n "$serial"; and echo $serial
        set -l device (realpath $node)
        while test -n "$device" -a "$device" != /sys
            if grep -qx 'DEVTYPE=usb_device' $device/uevent 2>/dev/null
                echo @(basename $device)
                break
            end
            set device (dirname $device)
        end
        echo /dev/(basename $node)
    end
end

set -l commands list status update read-log report check history
set -l flash 0 1 2 3 4 5 6 7 8 9 10 11 12 fls bmw bds fia blr mux opl mrs bmr umr ren prs frd

complete -c tolvane-cli -f
complete -c tolvane-cli -n "not __fish_seen_subcommand_from $commands" -a list -d 'every attached tester, one line each'
complete -c tolvane-cli -n "not __fish_seen_subcommand_from $commands" -a status -d 'the tester against the firmware folder'
complete -c tolvane-cli -n "not __fish_seen_subcommand_from $commands" -a update -d 'run one update pass'
complete -c tolvane-cli -n "not __fish_seen_subcommand_from $commands" -a read-log -d "download the tester's log into a file"
complete -c tolvane-cli -n "not __fish_seen_subcommand_from $commands" -a report -d 'build the service report'
complete -c tolvane-cli -n "not __fish_seen_subcommand_from $commands" -a check -d 'check the firmware folder without a tester'
complete -c tolvane-cli -n "not __fish_seen_subcommand_from $commands" -a history -d 'the service history'

complete -c tolvane-cli -s q -l quiet -d 'no progress on standard error'
complete -c tolvane-cli -s v -l verbose -d 'each step and the exchanges counted'
complete -c tolvane-cli -l json -d 'the result as one JSON document'
complete -c tolvane-cli -l folder -x -a '(__fish_complete_directories)' -d 'the firmware folder'
complete -c tolvane-cli -s y -l yes -d 'answer the old bootloader prompt without a keyboard'
complete -c tolvane-cli -l require-signed -d 'only firmware images signed by a trusted certificate count'
complete -c tolvane-cli -l wait -x -d 'wait for a tester held elsewhere (seconds)'
complete -c tolvane-cli -l tester -x -a '(__tolvane_cli_testers)' -d 'the tester to talk to'
complete -c tolvane-cli -s h -l help -d 'print the help'
complete -c tolvane-cli -s V -l version -d 'print the version'

complete -c tolvane-cli -n '__fish_seen_subcommand_from list' -l watch -d 'keep looking, a line per change'
complete -c tolvane-cli -n '__fish_seen_subcommand_from update' -l all -d 'every attached tester'
complete -c tolvane-cli -n '__fish_seen_subcommand_from update' -l watch -d 'with --all: every tester as it arrives'
complete -c tolvane-cli -n '__fish_seen_subcommand_from update' -l auto -d 'as Auto mode'
complete -c tolvane-cli -n '__fish_seen_subcommand_from update' -l bootloader -d 'the bootloader row'
complete -c tolvane-cli -n '__fish_seen_subcommand_from update' -l program -d 'the program row'
complete -c tolvane-cli -n '__fish_seen_subcommand_from update' -l flash -x -a "$flash" -d 'a flash module'
complete -c tolvane-cli -n '__fish_seen_subcommand_from read-log' -F -d 'the log file (- for standard output)'
complete -c tolvane-cli -n '__fish_seen_subcommand_from report' -l open -d 'open it in the viewer'
complete -c tolvane-cli -n '__fish_seen_subcommand_from history' -l serial -x -d 'only this tester'
complete -c tolvane-cli -n '__fish_seen_subcommand_from history' -l since -x -d 'only records from this date on'
complete -c tolvane-cli -n '__fish_seen_subcommand_from history' -l journal -d 'the records in the systemd journal'
complete -c tolvane-cli -n '__fish_seen_subcommand_from history' -l directory -x -a '(__fish_complete_directories)' -d 'a folder of journal files'
complete -c tolvane-cli -n '__fish_seen_subcommand_from history' -l file -r -F -d 'a journal file'
