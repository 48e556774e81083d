# bash completion for tolvane-cli: its commands, their options and the global
# ones, the flash module names for --flash, folders for --folder and
# --directory, files for read-log and --file. Installed as bash-completion's completions/tolvane-cli, which
# loads it the first time tolvane-cli is completed.

_tolvane_cli()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local commands="list status update read-log report check history"
    local global="--folder --yes --wait --tester --json --quiet --verbose --help --version -q -v -h -V"
    local flash="fls bmw bds fia blr mux opl mrs bmr umr ren prs frd"

    case $prev in
        --folder | --directory)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --file)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --flash)
            COMPREPLY=($(compgen -W "$flash" -- "$cur"))
            return
            ;;
        --wait | --tester | --serial | --since)
            return  # a number or a date: nothing to offer
            ;;
    esac

    # The command named so far, skipping options and their values.
    local i command=
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --folder | --wait | --flash | --serial | --since | --directory | --file) ((i++)) ;;
            -*) ;;
            *)
                command=${words[i]}
                break
                ;;
        esac
    done

    local own=
    case $command in
        update) own="--auto --bootloader --program --flash" ;;
        report) own="--open" ;;
        history) own="--serial --since --journal --directory --file" ;;
        read-log)
            if [[ $cur != -* ]]; then
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
                return
            fi
            ;;
    esac

    if [[ -z $command && $cur != -* ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$own $global" -- "$cur"))
    fi
}
complete -F _tolvane_cli tolvane-cli
