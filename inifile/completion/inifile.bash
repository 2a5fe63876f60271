# Bash completion for inifile: its commands and options, the values of -t and -f, files, and
# the sections and keys of the profile already named on the command line (read with inifile
# itself, so that they are the names it matches).

# The options of one command.
_inifile_options() {
    case $1 in
    get) echo "-s --section -t --type -d --default -p --prefix --all --help" ;;
    set) echo "-s --section -t --type -p --prefix --existing --help" ;;
    del) echo "-s --section -p --prefix --all --help" ;;
    keys) echo "-s --section --match --help" ;;
    dump) echo "-s --section -f --format --prefix --match --help" ;;
    rename) echo "-s --section --help" ;;
    *) echo "--help" ;;
    esac
}

# A word as the shell will pass it: its quotes taken away.
_inifile_unquoted() {
    local word=$1
    if [[ $word == \'*\' || $word == \"*\" ]]; then
        word=${word:1:${#word}-2}
    fi
    printf '%s' "$word"
}

# The names, one a line, that begin with the word.
_inifile_names() {
    local IFS=$'\n'
    compgen -W "$1" -- "$2"
}

_inifile() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="get set del sections keys dump check del-section merge rename-section rename"
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
        return
    fi
    local command=${COMP_WORDS[1]}

    # The words of the line other than the one completed: the section of -s, FILE, and which
    # operand the completed word is.
    local section= has_section= file= operand=0 at=-1 ending=
    local i word takes_value
    for ((i = 2; i < ${#COMP_WORDS[@]}; i++)); do
        word=${COMP_WORDS[i]}
        if ((i == COMP_CWORD)); then
            at=$operand
            [[ -z $ending && $word == -* ]] && at=-1
            continue
        fi
        if [[ -z $ending && $word == -?* ]]; then
            takes_value=
            case $word in
            --) ending=1 ;;
            -s | --section)
                takes_value=1
                has_section=1
                ;;
            -t | --type | -d | --default | -f | --format | --match) takes_value=1 ;;
            --prefix) [[ $command == dump ]] && takes_value=1 ;;
            --section=*)
                has_section=1
                section=${word#--section=}
                ;;
            -s?*)
                has_section=1
                section=${word#-s}
                ;;
            esac
            if [[ -n $takes_value ]]; then
                # "--opt=value" reaches completion as "--opt" "=" "value".
                [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
                ((i++))
                ((i == COMP_CWORD)) && continue
                [[ $word == -s || $word == --section ]] && section=${COMP_WORDS[i]}
            fi
            continue
        fi
        ending=1
        ((operand == 0)) && file=$(_inifile_unquoted "$word")
        ((operand++))
    done
    section=$(_inifile_unquoted "$section")
    # Standard input is never read for a completion.
    [[ $file == - ]] && file=

    local names=
    case $prev in
    -t | --type)
        mapfile -t COMPREPLY < <(compgen -W "bool long int" -- "$cur")
        return
        ;;
    -f | --format)
        mapfile -t COMPREPLY < <(compgen -W "ini lines sh json" -- "$cur")
        return
        ;;
    -d | --default | --match) return ;;
    --prefix) [[ $command == dump ]] && return ;;
    -s | --section)
        [[ -n $file ]] && names=$(inifile sections -- "$file" 2>/dev/null)
        mapfile -t COMPREPLY < <(_inifile_names "$names" "$cur")
        return
        ;;
    esac
    if ((at < 0)); then
        mapfile -t COMPREPLY < <(compgen -W "$(_inifile_options "$command")" -- "$cur")
        return
    fi
    local complete=
    case $command:$at in
    *:0 | check:* | merge:1) complete=files ;;
    get:1 | del:* | rename:1) complete=keys ;;
    set:*) ((at % 2 == 1)) && complete=keys ;;
    del-section:1 | rename-section:1) complete=sections ;;
    esac
    case $complete in
    files) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    sections)
        [[ -n $file ]] && names=$(inifile sections -- "$file" 2>/dev/null)
        mapfile -t COMPREPLY < <(_inifile_names "$names" "$cur")
        ;;
    keys)
        if [[ -z $file ]]; then
            names=
        elif [[ -n $has_section ]]; then
            names=$(inifile keys -s "$section" -- "$file" 2>/dev/null)
        else
            names=$(inifile keys -- "$file" 2>/dev/null)
        fi
        mapfile -t COMPREPLY < <(_inifile_names "$names" "$cur")
        ;;
    esac
}

complete -o filenames -F _inifile inifile
